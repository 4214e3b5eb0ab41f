/* VP6.2. Opens with a plain OpenRecord. Feed one frame per call; one picture comes out, and nothing is left to drain.
 */
#ifndef QUOBRIN_VP6_H_
#define QUOBRIN_VP6_H_

#include "quobrin/records.h"

static const QuobrinGuid IID_Vp6Decoder = {
    0xB7AE394D, 0xCCF2, 0x493C, {0x82, 0xFE, 0x7A, 0xD4, 0xBD, 0xA3, 0x0D, 0xC8}};

#endif /* QUOBRIN_VP6_H_ */
