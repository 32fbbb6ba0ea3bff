// CallCountingArgumentBytes in i686 assembly: a C++ call through a function
// pointer cannot see the stack pointer around the call, and the compiler
// would repair a mismatch silently.
#include "tools/setuphost/stack_call.h"

// Frame: 8(%ebp) function, 12 first, 16 second, 20 third, 24 bytesRemoved.
// %ebp is preserved by stdcall and cdecl callees alike, so everything after
// the call is addressed through it. Before the arguments are pushed the
// stack pointer is %ebp - 12 (three saved registers); after a callee that
// removed R bytes it is %ebp - 24 + R.
__asm__(
    ".text\n"
    ".globl _CallCountingArgumentBytes\n"
    ".def _CallCountingArgumentBytes; .scl 2; .type 32; .endef\n"
    "_CallCountingArgumentBytes:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl 20(%ebp)\n"
    "  pushl 16(%ebp)\n"
    "  pushl 12(%ebp)\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %ebp, %ecx\n"
    "  addl $24, %ecx\n"
    "  movl 24(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");
