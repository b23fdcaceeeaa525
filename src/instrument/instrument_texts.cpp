#include "instrument/instrument_texts.h"

namespace drav {

void DET_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status != 0) text_blank(text);
}

void RAD_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status != 0) text_blank(text);
}

void TEMP_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status != 0) text_blank(text);
}

}  // namespace drav
