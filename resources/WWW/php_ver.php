<?php
/* Tells the viewer which PHP version the web space runs. */
echo phpversion();
?>
