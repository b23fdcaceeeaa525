#include "instrument/vid_services.h"

namespace drav {

void VID_SAVE_IMAGE(TextOut, StatusCode& status) { status = kNotAvailableYet; }

}  // namespace drav
