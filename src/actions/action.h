#pragma once
// A unit of work the action manager runs on its pool.

namespace Actions {

class IAction
{
public:
    virtual void Run() = 0;
    virtual ~IAction() = default;
};

} // namespace Actions
