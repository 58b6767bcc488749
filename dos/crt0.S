# Start-up of the tiny-model program: one segment for everything, the bss
# zeroed (DOS leaves whatever was in memory there), the static constructors
# run, then dosMain. The compiler's code addresses through all of ESP, so its
# upper half must be zero.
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
        cld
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
