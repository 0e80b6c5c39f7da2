#include "kvboundlabel.h"
