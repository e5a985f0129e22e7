// The condition classifier. Placeholder until it exists: every condition is ordinary.
#include "condition_classifier.h"

ConditionClass classify_condition() { return COND_ORDINARY; }
