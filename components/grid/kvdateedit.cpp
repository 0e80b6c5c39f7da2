#include "kvdateedit.h"
