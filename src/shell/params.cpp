#include "shell/params.h"

#include "support/err.h"

namespace drav {

void CMD_GET_PARAMS_CB(std::int32_t /*mode*/, std::int32_t /*n*/, TextIn /*names*/,
                       TextIn /*labels*/, TextIn /*prompts*/, std::span<const std::int32_t> /*types*/,
                       std::span<const std::int32_t> /*flags*/, std::span<const float> /*minima*/,
                       std::span<const float> /*maxima*/, std::span<std::int32_t> /*given*/,
                       TextOut /*values*/, std::span<float> /*numbers*/,
                       ParamFieldRoutine /*field_routine*/, StatusCode& status) {
    status = kNotAvailableYet;
}

}  // namespace drav
