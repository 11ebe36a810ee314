<?php
// Version of the published pages.
echo "2.0";
?>
