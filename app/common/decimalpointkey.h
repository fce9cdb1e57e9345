#pragma once

#include <QObject>

class QLineEdit;

// Where the user's decimal mark is not the point, the point key of a number field types that
// mark: the key most people press for a fraction, whatever their keyboard, is never dropped
// silently (which would make 2.5 a 25).
class CDecimalPointKey : public QObject
{
public:
    // Once per field; a second call for the same field does nothing.
    static void Install(QLineEdit *edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
