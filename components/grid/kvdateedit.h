#pragma once
// TKVDateEdit: one-line date edit in the fixed layout dd/mm/yyyy, typed in overwrite mode with the
// slashes in place, with a button that drops down a month calendar. TKVEdtDate is the data grid's
// in-place date editor (the same edit).

#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QString>

#include <functional>
#include <memory>

class QCalendarWidget;
class QToolButton;

// The system's short date format and the empty text of the layout.
QString KVFormatoDataCurta();
QString KVTextoDataVazia();

// A text as a date of the short date format (blanks around the numbers are allowed, the year may
// have 1 to 4 digits, a missing year is the current one); an invalid QDate when it is not a date.
QDate KVTextoParaData(const QString &texto);

class TKVDateEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool ValidaData READ ValidaData WRITE SetValidaData)
    Q_PROPERTY(QDateTime Date READ Date WRITE SetDate)
public:
    explicit TKVDateEdit(QWidget *parent = nullptr);
    ~TKVDateEdit() override;

    static constexpr int LarguraBotao = 18;

    bool ValidaData() const;
    void SetValidaData(bool valor);

    // The text as a date; now when the text is not a valid date.
    QDateTime Date() const;
    void SetDate(const QDateTime &valor);

    QToolButton *oBtn() const;
    QCalendarWidget *oCalendar() const;

    // Typing filter of the layout, for one typed character ('\b' is Backspace). On return Key is
    // null when the filter dealt with it, otherwise the character to be typed normally.
    void FiltraTeclaData(QChar &Key);

    // Keeps the text clear of the button; the grid calls it when it shows the edit over a cell.
    void AjustaAreaEdicao();

    // Error box of the exit check; tests put a recorder in its place.
    static std::function<void(QWidget *parent, const QString &caption, const QString &text)> MostraErro;

public slots:
    void AlternaCalendario();
    void EscolheDataCalendario();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void DigitaSobre(QChar c);
    void EscondeCalendario();

    struct Private;
    std::unique_ptr<Private> d;
};

// The data grid's in-place date editor.
class TKVEdtDate : public TKVDateEdit
{
    Q_OBJECT
public:
    explicit TKVEdtDate(QWidget *parent = nullptr) : TKVDateEdit(parent) {}
};
