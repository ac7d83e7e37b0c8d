#include "feature/Panel.h"
#include "feature/Shared.h"

#include <QWidget>
