#pragma once

#include <QString>

#include <stdexcept>

// The error the user must see: the application's error handler shows its
// message in a message box. what() holds the message as UTF-8.
class EAppError : public std::runtime_error {
public:
    explicit EAppError(const QString &message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString &Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};
