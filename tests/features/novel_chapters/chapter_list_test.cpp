#include "chapters_fixture.h"
