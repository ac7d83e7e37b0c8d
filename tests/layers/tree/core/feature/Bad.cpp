#include "feature/Panel.h"
#include <QWidget>
#include "feature/Shared.h"
