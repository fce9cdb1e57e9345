#include "app/mainwindow/nimbreldlg.h"
