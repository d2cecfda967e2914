/*
 * Instantiates the restorer over the recovery client once, for every includer.
 */
#include "src/recovery/restorer.h"

namespace recovery {

template class Restorer<RecoveryClient>;

} // namespace recovery
