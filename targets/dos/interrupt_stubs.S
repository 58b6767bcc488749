# The resident kernel's interrupt stubs, one per hooked vector, and the two
# helpers that leave this program's C++ for other code: the call of a
# previous handler and the pop-up's run on the program's stack.
#
# A stub is entered by an interrupt with interrupts disabled, on whatever
# stack the interrupted code had. It keeps that stack's SS:ESP, and unless it
# is this program's own stack moves to the interrupt stack (C++ wants SS
# equal to DS); there it saves every register, points DS and ES at this
# program and calls residentDispatch with its frame. The frame's vector word
# then says how to return: 0 IRET, 1 far jump to the previous handler (the
# registers as the dispatch left them), 2 POPF and RETF (the caller's flags
# word stays on its stack). The scratch words are only used with interrupts
# disabled, from the entry until the frame holds them and from the exit
# sequence's start until the return.
        .code16
        .section .data.residentStubs,"aw"
        .globl residentStubStackTop, residentStubStackSegment, residentChainTarget
        .globl residentProgramStackTop
        .p2align 2
residentStubStackTop:           # LSS operand: ESP, then SS
        .long 0
residentStubStackSegment:
        .word 0
        .p2align 2
stubEntryEsp:                   # LSS operand as well
        .long 0
stubEntrySs:
        .word 0
        .p2align 2
stubWay:
        .long 0
residentChainTarget:            # offset, segment
        .word 0, 0
residentProgramStackTop:
        .long 0xFFFE

        .section .text.residentStubs,"ax"
        .macro stub vector
        .globl residentStub\vector
residentStub\vector:
        cli
        movw  %ss, %cs:stubEntrySs
        movl  %esp, %cs:stubEntryEsp
        pushw %ax
        movw  %cs, %ax
        cmpw  %ax, %cs:stubEntrySs
        popw  %ax
        je    1f
        lssl  %cs:residentStubStackTop, %esp
1:      pushl $0x\vector
        jmp   stubCommon
        .endm

        stub 08
        stub 09
        stub 10
        stub 13
        stub 14
        stub 16
        stub 17
        stub 21
        stub 25
        stub 26
        stub 28

stubCommon:
        pushl %cs:stubEntryEsp
        pushw $0
        pushw %cs:stubEntrySs
        pushal
        pushw %ds
        pushw %es
        pushw %fs
        pushw %gs
        movw  %cs, %ax
        movw  %ax, %ds
        movw  %ax, %es
        cld
        movl  %esp, %eax
        pushl %eax
        calll residentDispatch
        addl  $4, %esp
        cli
        movl  48(%esp), %eax
        movl  %eax, %cs:stubWay
        movl  44(%esp), %eax
        movl  %eax, %cs:stubEntryEsp
        movw  40(%esp), %ax
        movw  %ax, %cs:stubEntrySs
        popw  %gs
        popw  %fs
        popw  %es
        popw  %ds
        popal
        lssl  %cs:stubEntryEsp, %esp
        cmpb  $1, %cs:stubWay
        je    2f
        cmpb  $2, %cs:stubWay
        je    3f
        iretw
        # The previous handler takes over the interrupt as the INT left it:
        # the caller's flags less the interrupt and trap flags, not the
        # flags of the compares above.
2:      pushw 4(%esp)
        andw  $0xFCFF, (%esp)
        popfw
        ljmpw *%cs:residentChainTarget
3:      popfw
        lretw

# residentCallChainIret(Registers*, const FarAddress*) and the Far variant:
# the previous handler called as an interrupt (flags pushed, far call) with
# AX BX CX DX SI DI DS ES from the Registers, which get its results and
# flags back. The Far variant drops the flags word that a service ending in
# RETF leaves behind. For the length of the call the interrupt stack's top
# lies below this frame, should an interrupt come while the service runs on
# a stack of its own.
        .macro chaincall name, leftover
        .globl \name
\name:
        pushl %ebp
        movl  %esp, %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        pushw %ds
        pushw %es
        pushw %fs
        pushw %gs
        pushl %cs:residentStubStackTop
        movl  %esp, %eax
        subl  $128, %eax
        cmpl  %cs:residentStubStackTop, %eax
        jae   1f
        movl  %eax, %cs:residentStubStackTop
1:      movl  8(%ebp), %ebx
        movl  12(%ebp), %esi
        pushl %ebx
        pushl (%esi)
        cli
        # The word the handler's IRET takes back: the caller's flags. The
        # handler itself is entered with them too, less the interrupt and
        # trap flags, as the caller's own INT would have entered it: a
        # service that returns with RETF 2 or RETF hands back the caller's
        # flags where it leaves them alone, not this code's.
        pushw 16(%ebx)
        movw  16(%ebx), %ax
        andw  $0xFCFF, %ax
        pushw %ax
        movw  0(%ebx), %ax
        movw  4(%ebx), %cx
        movw  6(%ebx), %dx
        movw  8(%ebx), %si
        movw  10(%ebx), %di
        movw  14(%ebx), %es
        pushw 2(%ebx)
        pushw 12(%ebx)
        popw  %ds
        popw  %bx
        popfw
        lcallw *2(%esp)
        pushfw
        pushw %es
        pushw %ds
        pushw %di
        pushw %si
        pushw %dx
        pushw %cx
        pushw %bx
        pushw %ax
        movw  %ss, %ax
        movw  %ax, %ds
        movl  (22 + \leftover)(%esp), %ebx
        popw  0(%ebx)
        popw  2(%ebx)
        popw  4(%ebx)
        popw  6(%ebx)
        popw  8(%ebx)
        popw  10(%ebx)
        popw  12(%ebx)
        popw  14(%ebx)
        popw  16(%ebx)
        addl  $(8 + \leftover), %esp
        popl  %cs:residentStubStackTop
        popw  %gs
        popw  %fs
        popw  %es
        popw  %ds
        popl  %edi
        popl  %esi
        popl  %ebx
        popl  %ebp
        retl
        .endm

        chaincall residentCallChainIret, 0
        chaincall residentCallChainFar, 2

# residentRunOnProgramStack(entry, argument): calls entry(argument) on the
# program's stack at residentProgramStackTop, where the main program began,
# and comes back to the stack it was called on. The interrupt stack's top
# lies below the caller's frame meanwhile.
        .globl residentRunOnProgramStack
residentRunOnProgramStack:
        pushl %ebp
        movl  %esp, %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        pushl %cs:residentStubStackTop
        movl  %esp, %eax
        subl  $16, %eax
        cmpl  %cs:residentStubStackTop, %eax
        jae   1f
        movl  %eax, %cs:residentStubStackTop
1:      movl  8(%ebp), %eax
        movl  12(%ebp), %edx
        movl  %esp, %ecx
        cli
        movl  %cs:residentProgramStackTop, %esp
        sti
        pushl %ecx
        pushl %edx
        movl  %eax, %ebx
        movl  %edx, %eax                # the argument in EAX as well: either convention
        calll *%ebx
        addl  $4, %esp
        popl  %ecx
        cli
        movl  %ecx, %esp
        sti
        popl  %cs:residentStubStackTop
        popl  %edi
        popl  %esi
        popl  %ebx
        popl  %ebp
        retl

        .section .note.GNU-stack,"",@progbits
