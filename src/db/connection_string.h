// The ODBC connection string for a connection request: the data source (an
// alias) or the driver, then one attribute per parameter line in list order.
#pragma once

#include <string>

#include "engine.h"

namespace db {

// "SERVER NAME" becomes Server, "USER NAME" UID and "PASSWORD" PWD (names
// compared without regard to case); other names pass through unchanged.
std::string BuildConnectionString(const ConnectionRequest& request);

}  // namespace db
