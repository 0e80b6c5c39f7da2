#include "enter.h"
