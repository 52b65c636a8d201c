// The top-level component. Until the first sign-in answer arrives it shows the loading line.

import {Loading} from '../ui/Loading';

export function App() {
  return <Loading />;
}
