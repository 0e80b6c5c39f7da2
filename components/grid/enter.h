#pragma once
// TMREnter: hooks every keyboard event of the application. Enter moves to the next control like
// Tab, and a few keys are shortcuts in edits: F4 (or keypad "+" in an empty edit) opens the search
// of the neighbouring search button, H/I/F and A/M/S fill dates.

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QEvent;
class QWidget;

// Class name of a control as the rules of the system know it: the dynamic property "ClassName"
// when set, the system's name of the plain Qt control otherwise, or the C++ class name.
QString KVNomeClasse(const QObject *o);

class TMREnter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList ClassList READ ClassList WRITE SetClassList)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    explicit TMREnter(QObject *owner = nullptr);
    ~TMREnter() override;

    QStringList ClassList() const;
    void SetClassList(const QStringList &lista);
    // Stored only: the hook acts whatever its value.
    bool Enabled() const;
    void SetEnabled(bool valor);

    bool ClasseNaLista(const QString &nome) const;

    // Every event of the application passes here; handled = true stops it.
    void TrataMensagem(QObject *receptor, QEvent *msg, bool &handled);

    // Called after the component's own handling of every event (with the key as it left it).
    std::function<void(QEvent *msg, bool &handled)> OnMessage;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
