// Placeholder until the back end's modules land.
namespace zeradeza_client {}
