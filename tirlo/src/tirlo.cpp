// Placeholder until the framework's modules land.
namespace tirlo {}
