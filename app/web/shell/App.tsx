/** The top-level component. Until the first sign-in answer arrives it shows the loading line. */
export function App() {
  return <div className="app-loading">Loading...</div>;
}
