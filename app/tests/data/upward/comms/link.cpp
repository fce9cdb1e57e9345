#include "app/common/base.h"
#include "../setup/page.h"
