#include "app/comms/link.h"
#include <QWidget>
