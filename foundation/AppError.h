#pragma once
// Failures deep inside an operation travel as this exception; its text is
// already the message to show the author.
#include <QString>
#include <stdexcept>

class EAppError : public std::runtime_error {
public:
    explicit EAppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }
private:
    QString m_message;
};
