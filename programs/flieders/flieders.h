#pragma once

namespace flieders {

void Run();

}  // namespace flieders
