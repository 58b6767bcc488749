// START_UP_CODE marks a function that only the start-up and the install run:
// it is never called once the program could have gone resident. The DOS
// build places these functions above the heap, where the memory a resident
// copy keeps ends, so that they are not kept; targets/dos/build checks that nothing
// the copy keeps refers to them, except the few entry points its list names
// (each reached only while the program is not resident yet). Elsewhere the
// mark means nothing.
#pragma once

#if defined(SELFDOC_FAR_SEGMENTS)
#define START_UP_CODE __attribute__((section(".start_up_code")))
#else
#define START_UP_CODE
#endif
