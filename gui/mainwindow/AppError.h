#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// An error that ends an event handler and shows in the standard error box.
class AppError : public std::exception {
public:
    explicit AppError(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Ends an event handler without any report.
struct SilentAbort {};
