#pragma once

#include <QString>

// Percent-encodes the characters a URL cannot hold as they stand (blanks,
// controls, non-ASCII, and "<>\"{}|\\^`"), so that text typed into a field
// can be handed to the transfer library. Everything a URL may already hold
// stays as it is, including "%XX" escapes; a "%" that starts no escape
// becomes "%25".
QString PercentEncodeUrl(const QString &url);
