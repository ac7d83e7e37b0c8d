#include "feature/Shared.h"

#include <QString>
