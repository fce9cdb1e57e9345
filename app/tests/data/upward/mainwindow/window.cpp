#include "app/setup/page.h"
