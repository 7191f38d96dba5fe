// The processors a run may use: its affinity mask, and the CPU limit of its cgroup.
#pragma once

#include <string>
#include <string_view>

/// Processors this process may run on at once: the processors of the calling thread's
/// affinity mask, fewer where its cgroup's CPU limit allows less; at least 1.
int UsableProcessors();

/// The processors a cgroup v2 cpu.max text ("QUOTA PERIOD") allows: the quota over the
/// period rounded up; 0 for "max" (no limit) or a text of another form.
int ProcessorsOfCpuMax(std::string_view text);

/// The CPU limit of the cgroup v2 hierarchy mounted at root for the cgroup that
/// procSelfCgroup (the text of /proc/self/cgroup) names: the lowest ProcessorsOfCpuMax of
/// the cgroup and of every cgroup above it; 0 when none of them sets a limit.
int CgroupProcessorLimit(const std::string& root, std::string_view procSelfCgroup);
