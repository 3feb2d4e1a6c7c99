#pragma once

#include <QStringList>

// The 150 RBMC station codes, lower case, in catalog order.
const QStringList &StationCodes();
