/*
 * Checks output-format names and builds a run's dump directory from its root and the local time.
 */
#include "src/brenwick_config.h"

#include "src/utils.h"

bool FAST_FORMAT::validateFormat(std::string_view format)
{
    return format == text || format == json || format == tsjson;
}

std::string BrenwickConfig::GetDumpPath() const
{
    return initial_dump_path_ + "/" + CurrentTime(dump_dir_without_seconds_);
}
