/* The tiny-model DOS executable: code, data, bss, heap and stack share one
   64 KB segment (CS = DS = SS = the PSP's segment), and the load image sits at
   offset 100h behind the PSP. The linker writes the 32-byte MZ header itself (objcopy then takes the loadable bytes out of the ELF file),
   so no other tool touches the output. Minimum and maximum allocation are the
   same, so DOS gives the program exactly its segment and whatever is appended
   behind the load image (the document) is never loaded. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS {
  .mzhdr 0 : AT(0) {
    SHORT(0x5A4D)
    SHORT((__img_end - 0x100 + 32) % 512)          /* bytes in the last page */
    SHORT((__img_end - 0x100 + 32 + 511) / 512)    /* 512-byte pages */
    SHORT(0)  SHORT(2)                             /* no relocations, 32-byte header */
    SHORT((0x10000 - __img_end) / 16)              /* minimum allocation: 64 KB in all */
    SHORT((0x10000 - __img_end) / 16)              /* maximum = minimum */
    SHORT(0xFFF0) SHORT(0xFFFE)                    /* SS relative to the load segment, SP */
    SHORT(0) SHORT(_start) SHORT(0xFFF0)           /* checksum, IP, CS relative */
    SHORT(0x1C) SHORT(0)
    . = 32;
  }
  .image 0x100 : AT(32) {
    *(.text.start) *(.text .text.*)
    /* The start-up code walks this table with 32-bit pointers. */
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array))
    __init_array_end = .;
    *(.rodata .rodata.*) *(.data .data.*)
    . = ALIGN(16);
    __resident_end = .;
  }
  .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) . = ALIGN(2); __bss_end = .; }
  __heap_start = .;
  /* The code only the start-up and the install run is loaded behind the
     rest and moved up by the start-up code, to just below the main
     program's stack (the top 2.5 KB): the heap lies between the bss and it,
     so a resident copy, which keeps its memory only up to the heap's last
     block and the pop-up stack above it, does not keep this code. */
  .start_up_code (0x10000 - 0x0A00 - SIZEOF(.start_up_code)) : AT(32 + __resident_end - 0x100) {
    __start_up_code_start = .;
    /* The heap's end is this address: no function starts here, so that a
       reference to one is never taken for the heap's bound. */
    . += 2;
    *(.start_up_code)
    . = ALIGN(16);
    __start_up_code_end = .;
  }
  __heap_end = __start_up_code_start;
  __img_end = __resident_end + SIZEOF(.start_up_code);
  /* DOSBox reads past DS:FFFF without a fault where a real 386 raises #GP:
     only this check catches a segment that has grown too large. The
     program's objects and a small document's window need some 6 KB of
     heap, so an image that leaves less would only end in "out of memory"
     at start-up. */
  ASSERT(__heap_end - __heap_start >= 0x1A00, "image and bss must leave 6.5 KB of heap below the start-up code")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.fini) *(.ctors) *(.dtors) }
}
