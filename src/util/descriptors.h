#pragma once
// The process's file descriptors: how many are open and how many it may have.
#include <cstddef>

namespace quillet {

// The open descriptors, as /proc/self/fd lists them; 0 when it cannot be read.
std::size_t OpenDescriptorCount();
// The soft RLIMIT_NOFILE.
std::size_t DescriptorLimit();
// Raises the soft RLIMIT_NOFILE to the hard one, so that connections of the
// page or of notifiers never take the descriptors a grab's queries need.
// Returns the soft limit in force afterwards.
std::size_t RaiseDescriptorLimit();

}  // namespace quillet
