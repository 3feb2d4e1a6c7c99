/*
 * Converts the message once, so what() can return a pointer that lasts as long as the error.
 */
#include "gui/mainwindow/AppError.h"

#include <utility>

AppError::AppError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}
