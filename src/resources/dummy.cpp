// The resource library holds only the compiled-in pictures; this file gives it a source.
