#pragma once

// The standard streams of a process started with some of them closed.

namespace bf {

// Puts a descriptor on each of standard input, output and error that is
// closed: otherwise the next file the process opens takes its number, and a
// line meant for standard output goes into that file (a result being saved,
// say). What stands in fails every use as the closed stream would (Bad file
// descriptor): it is /dev/null opened the other way round. Call before any
// thread starts or any file is opened.
void holdClosedStandardStreams();

} // namespace bf
