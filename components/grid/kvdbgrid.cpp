#include "kvdbgrid.h"
