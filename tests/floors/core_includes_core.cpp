// Compiled as a file of the core floor is: a header of the same floor is found.
#include "core/text/TextStore.h"
