# Start-up of the tiny-model program: one segment for everything, the
# start-up-only code moved to its place, the bss zeroed (DOS leaves whatever
# was in memory there), the static constructors run, then dosMain. The
# compiler's code addresses through all of ESP, so its upper half must be
# zero.
        .code16gcc
        .section .text.start,"ax"
        .globl _start
_start: cli
        movw %cs, %ax
        movw %ax, %ds
        movw %ax, %es
        movw %ax, %ss
        movl $0xFFFE, %esp
        sti
        # The start-up-only code was loaded behind the rest (where the bss
        # begins) and runs where the linker placed it, higher up: moved
        # from its last byte down, as the two places may overlap.
        movl $__start_up_code_end, %ecx
        subl $__start_up_code_start, %ecx
        jz 3f
        movl $__resident_end - 1, %esi
        addl %ecx, %esi
        movl $__start_up_code_end - 1, %edi
        std
        rep movsb
3:      cld
        movl $__bss_start, %edi
        movl $__bss_end, %ecx
        subl %edi, %ecx
        xorl %eax, %eax
        rep stosb
        movl $__init_array_start, %ebx
1:      cmpl $__init_array_end, %ebx
        jae 2f
        calll *(%ebx)
        addl $4, %ebx
        jmp 1b
2:      calll dosMain
        movb $0x4c, %ah
        int $0x21
        .section .note.GNU-stack,"",@progbits
