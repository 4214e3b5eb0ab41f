/* Statuses. Every entry point answers one: zero or positive is success, negative is failure. */
#ifndef QUOBRIN_STATUS_H_
#define QUOBRIN_STATUS_H_

#include <stdint.h>

typedef int32_t QuobrinStatus;

#define QUOBRIN_FAILED(status) ((status) < 0)

/* The values are the usual HRESULT ones, so a host that already defines them can keep its own. */
#ifndef S_OK
#define S_OK ((QuobrinStatus)0)
#define E_NOTIMPL ((QuobrinStatus)0x80004001)     /* This decoder does not provide the operation or id. */
#define E_NOINTERFACE ((QuobrinStatus)0x80004002) /* No decoder has this interface identifier. */
#define E_POINTER ((QuobrinStatus)0x80004003)     /* A required pointer is null. */
#define E_FAIL ((QuobrinStatus)0x80004005)        /* Nothing to give: no picture waits, or no size is known yet. */
#define E_UNEXPECTED ((QuobrinStatus)0x8000FFFF)  /* Called in the wrong state, such as before Open. */
#define E_OUTOFMEMORY ((QuobrinStatus)0x8007000E) /* An allocation failed. The decoder can still be closed. */
#define E_INVALIDARG ((QuobrinStatus)0x80070057)  /* A bad size or value; in some decoders also a null pointer. */
#endif

#ifndef E_NOT_FOUND
#define E_NOT_FOUND ((QuobrinStatus)0x80070490) /* GetInfo or SetParam does not know the id. */
#endif

/* The source of a pull decode has ended, or Probe found nothing. */
#define DEC_E_END_OF_DATA ((QuobrinStatus)0x80041200)
/* Every picture is in use: fetch and release some, then repeat the call with the data not yet consumed. */
#define DEC_E_NO_FREE_FRAME ((QuobrinStatus)0x80041201)
/* The stream uses a feature that the decoder lacks. */
#define DEC_E_NOT_SUPPORTED ((QuobrinStatus)0x80041202)
/* The stream is damaged beyond what the decoder conceals. */
#define DEC_E_BAD_BITSTREAM ((QuobrinStatus)0x80041203)

#endif /* QUOBRIN_STATUS_H_ */
