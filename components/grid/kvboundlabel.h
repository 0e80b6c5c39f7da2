#pragma once
// TKVBoundLabel: the caption label attached to an edit, with its focus control published.

#include <QLabel>

class TKVBoundLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QWidget *FocusControl READ FocusControl WRITE SetFocusControl)
public:
    explicit TKVBoundLabel(QWidget *parent = nullptr);

    QWidget *FocusControl() const;
    void SetFocusControl(QWidget *controle);
};
