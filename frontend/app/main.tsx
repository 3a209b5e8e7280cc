import "../styles.css";
import { render } from "preact";
import { AppRoot } from "./AppRoot";

render(<AppRoot />, document.getElementById("root")!);
