import "./styles.css";
import { render } from "preact";
import { AppRoot } from "./foundation/AppRoot";

render(<AppRoot />, document.getElementById("root")!);
