#pragma once
// The command line: a mode word and that mode's options, read into the run configuration.
#include "src/brenwick_config.h"

#include <boost/program_options.hpp>

// Reads the command line into config. False: the mode must not run; everything the user needs
// to see (help, errors) has been printed. Errors of the first pass and an unreadable restart
// time leave as exceptions.
bool ReadQuendalConfig(BrenwickConfig& config, int argc, char** argv);

// Copies the parsed values of config.mode_ into config and checks them.
bool SetupQuendalConfig(BrenwickConfig& config, const boost::program_options::variables_map& vm);

// Option groups of the modes.
void InitDecodeOptions(boost::program_options::options_description& desc);
void InitDumpOptions(boost::program_options::options_description& desc);
void InitAnalyseOptions(boost::program_options::options_description& desc);
void InitTcpRecoveryOptions(boost::program_options::options_description& desc);
void InitMulticastReceiverOptions(boost::program_options::options_description& desc);
void InitCommonOptions(boost::program_options::options_description& desc);
void InitRecoveryOptions(boost::program_options::options_description& desc, BrenwickConfig& config);

// Setup steps: each copies its part of the parsed options into the configuration; false after
// printing the reason when a value is refused.
bool SetupCfgGeneral(BrenwickConfig& config, const boost::program_options::variables_map& vm);
bool SetupCfgCommon(BrenwickConfig& config, const boost::program_options::variables_map& vm);
bool SetupCfgDecode(BrenwickConfig& config, const boost::program_options::variables_map& vm);
bool SetupCfgMulticastReceiver(BrenwickConfig& config, const boost::program_options::variables_map& vm);
bool SetupCfgMulticastRecovery(BrenwickConfig& config, const boost::program_options::variables_map& vm);
bool SetupCfgFormat(BrenwickConfig& config, const boost::program_options::variables_map& vm);
bool SetupCfgTcpRecovery(BrenwickConfig& config, const boost::program_options::variables_map& vm);
bool SetupCfgLogon(BrenwickConfig& config, const boost::program_options::variables_map& vm);
bool SetupQuendalFlags(BrenwickConfig& config, const boost::program_options::variables_map& vm);
// Refuses what periodic and one-shot recovery cannot do: dump mode, the ts-json format.
bool SetupCfgRecoveryLimits(BrenwickConfig& config, const boost::program_options::variables_map& vm);
